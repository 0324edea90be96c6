// The welcome tutorial of a first launch.
