package photoalbum.management;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;

import photoalbum.media.MediaItem;

/** Copies an item into another album folder. */
public class MediaCopier {
    public boolean copy(MediaItem item, String targetFolder) {
        try {
            Files.copy(Paths.get(item.getPath()), Paths.get(targetFolder, item.getName()));
            return true;
        } catch (IOException e) {
            photoalbum.storage.Log.info("copy failed: " + e.getMessage());
            return false;
        }
    }
}
