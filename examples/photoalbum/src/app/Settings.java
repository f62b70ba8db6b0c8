package photoalbum.app;

import java.util.Arrays;
import java.util.List;

/** The album's settings, read from the command line. */
public class Settings {
    private final String folder;
    private final List<String> commands;

    private Settings(String folder, List<String> commands) {
        this.folder = folder;
        this.commands = commands;
    }

    public static Settings load(String[] args) {
        String folder = args.length > 0 ? args[0] : "album";
        return new Settings(folder, Arrays.asList(args).subList(Math.min(1, args.length), args.length));
    }

    public String albumFolder() { return folder; }
    public List<String> commands() { return commands; }
    public String phoneNumber() { return System.getProperty("album.phone", ""); }
    public String emailAddress() { return System.getProperty("album.mail", ""); }
}
