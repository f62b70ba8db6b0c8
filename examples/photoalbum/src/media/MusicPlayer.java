package photoalbum.media;

/** Plays a song from the album. */
public class MusicPlayer {
    private MediaItem current;

    public void play(MediaItem song) {
        current = song;
        System.out.println("playing " + song.getName());
    }

    public void stop() {
        current = null;
    }
    public boolean isPlaying() {
        return current != null;
    }
}
