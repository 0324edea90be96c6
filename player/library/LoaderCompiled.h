#pragma once

namespace pondrak::playerlib {

class ClassMaker;

// Makes LoaderInfo and records it and UncaughtErrorEvents with the player's script core.
void makeLoaderClasses(ClassMaker& maker);

} // namespace pondrak::playerlib
