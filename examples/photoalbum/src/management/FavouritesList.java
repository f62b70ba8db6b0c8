package photoalbum.management;

import java.util.ArrayList;
import java.util.List;

import photoalbum.media.MediaItem;

/** The items the user marked as favourites. */
public class FavouritesList {
    private final List<MediaItem> items = new ArrayList<>();
    private MediaItem cover;

    public void add(MediaItem item) {
        item.setFavourite(true);
        items.add(item);
    }

    public void markAsCover(MediaItem item) {
        cover = item;
    }

    public List<MediaItem> all() {
        return items;
    }
}
