package photoalbum.management;

import java.util.Comparator;
import java.util.List;

import photoalbum.media.MediaItem;

/** Sorts the album's items. */
public class MediaSorter {
    public void sortByName(List<MediaItem> items) {
        items.sort(Comparator.comparing(MediaItem::getName));
    }
    public void favouritesFirst(List<MediaItem> items) {
        items.sort(Comparator.comparing((MediaItem item) -> !item.isFavourite()));
    }
}
