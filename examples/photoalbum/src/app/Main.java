package photoalbum.app;

import photoalbum.storage.MediaStore;
import photoalbum.storage.Log;

/** Starts the photo album and hands control to the controller. */
public class Main {

    public static void main(String[] args) {
        Log.info("starting photo album");
        Settings settings = Settings.load(args);
        MediaStore store = new MediaStore(settings.albumFolder());
        AlbumController controller = new AlbumController(store, settings);
        controller.run();
        Log.info("photo album closed");
    }
}
