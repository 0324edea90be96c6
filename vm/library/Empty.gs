// A script of the core library that defines nothing.
