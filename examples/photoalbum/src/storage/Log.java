package photoalbum.storage;

/** A minimal log on standard error. */
public final class Log {
    private Log() {
    }

    public static void info(String message) {
        System.err.println("[album] " + message);
    }
}
