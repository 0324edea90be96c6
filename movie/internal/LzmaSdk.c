/* The LZMA SDK's decoder, compiled from the sources its Debian package installs. */
#include <lzma/LzmaDec.c>
