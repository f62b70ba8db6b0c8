int cargo;
