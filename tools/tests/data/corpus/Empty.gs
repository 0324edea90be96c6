// A script that defines nothing.
