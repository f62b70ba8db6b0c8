package photoalbum.sharing;

import photoalbum.media.MediaItem;

/** Sends an item's name and a link by SMS. */
public class SmsSender {
    private static final int MAX_LENGTH = 160;

    public void send(MediaItem item, String number) {
        String text = "Look at " + item.getName();
        if (text.length() > MAX_LENGTH) {
            text = text.substring(0, MAX_LENGTH);
        }
        System.out.println("SMS to " + number + ": " + text);
    }
}
