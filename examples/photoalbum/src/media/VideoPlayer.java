package photoalbum.media;

/** Plays a video full screen. */
public class VideoPlayer {
    private boolean running;

    public void play(MediaItem video) {
        running = true;
        System.out.println("playing video " + video.getName());
    }

    public boolean isPlaying() {
        return running;
    }
}
