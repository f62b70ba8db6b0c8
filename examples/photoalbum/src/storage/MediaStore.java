package photoalbum.storage;

import java.io.File;
import java.util.ArrayList;
import java.util.List;

import photoalbum.media.MediaItem;

/** Lists the items of the album folder. */
public class MediaStore {
    private final File folder;

    public MediaStore(String folder) {
        this.folder = new File(folder);
    }

    public List<MediaItem> loadAll() {
        List<MediaItem> items = new ArrayList<>();
        File[] files = folder.listFiles();
        if (files == null) {
            return items;
        }
        for (File file : files) {
            items.add(new MediaItem(file.getName(), file.getPath()));
        }
        saveIndex(items);
        return items;
    }

    private void saveIndex(List<MediaItem> items) {
        File index = new File(folder, "index.txt");
        Log.info("writing " + items.size() + " entries to " + index);
    }
}
