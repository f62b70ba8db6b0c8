package photoalbum.media;

/** One photo, song or video of the album. */
public class MediaItem {
    private final String name;
    private final String path;
    private boolean favourite;

    public MediaItem(String name, String path) {
        this.name = name;
        this.path = path;
    }

    public String getName() { return name; }
    public String getPath() { return path; }
    public boolean isFavourite() { return favourite; }
    public void setFavourite(boolean favourite) { this.favourite = favourite; }
}
