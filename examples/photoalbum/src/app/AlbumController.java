package photoalbum.app;

import java.util.List;

import photoalbum.media.MediaItem;
import photoalbum.storage.MediaStore;
import photoalbum.management.FavouritesList;
import photoalbum.management.MediaSorter;
import photoalbum.sharing.*;

/** Reacts to the commands of the album screen. */
public class AlbumController {
    private final MediaStore store;
    private final Settings settings;
    private final FavouritesList favourites = new FavouritesList();

    public AlbumController(MediaStore store, Settings settings) {
        this.store = store;
        this.settings = settings;
    }

    public void run() {
        for (String command : settings.commands()) {
            handle(command);
        }
    }

    void handle(String command) {
        List<MediaItem> items = store.loadAll();
        if (command.equals("sort")) {
            new MediaSorter().sortByName(items);
            return;
        }
        if (command.equals("favourite")) {
            favourites.add(items.get(0));
            favourites.markAsCover(items.get(0));
            return;
        }
        if (command.startsWith("send")) {
            MediaItem item = items.get(0);
            if (command.endsWith("sms")) {
                new SmsSender().send(item, settings.phoneNumber());
            }
            if (command.endsWith("mail")) {
                new EmailSender().send(item, settings.emailAddress());
            }
            return;
        }
        System.out.println("unknown command: " + command);
    }
}
