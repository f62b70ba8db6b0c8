PhotoAlbum : Media | Management | Sharing | Base;
Media : Photo | Music | Video;
Management : Favourites | Sorting | CopyMedia;
Sharing : Sms | Email;
Base : Persistence | Logging;
