package photoalbum.media;

/** Shows a photo scaled to the screen. */
public class PhotoViewer {
    private static final int SCREEN_WIDTH = 240;

    public void show(MediaItem photo) {
        int width = Math.min(SCREEN_WIDTH, photo.getName().length() * 10);
        System.out.println("showing " + photo.getName() + " at width " + width);
        if (photo.isFavourite()) {
            System.out.println("  (favourite)");
        }
    }
}
