package photoalbum.sharing;

import photoalbum.media.MediaItem;

/** Sends an item as an e-mail attachment. */
public class EmailSender {
    public void send(MediaItem item, String address) {
        System.out.println("mail to " + address + " with " + item.getPath());
        photoalbum.storage.Log.info("mailed " + item.getName());
    }
}
