"""Movie writer: readable movie sources to movie files, and a dump of any movie's tags."""
