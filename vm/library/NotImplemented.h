#pragma once

namespace pondrak {

// The error that every native and compiled method of the core library raises until its
// behaviour is built: Error 1001 "The method %1 is not implemented." with the method's
// name. It is made by the Error class of the calling thread's toplevel and thrown to the
// innermost exception frame; without a toplevel the message itself is thrown, so that the
// failure still reaches the frame.

[[noreturn]] void throwNotImplemented(const char* methodName);

} // namespace pondrak
