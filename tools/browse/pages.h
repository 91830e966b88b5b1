// The page's own files, built into the program (tools/browse/pages/, made into pages.cpp at build
// time by embed-pages.cmake): nothing is fetched from anywhere else.
#ifndef TOOLS_BROWSE_PAGES_H
#define TOOLS_BROWSE_PAGES_H

#include <cstddef>
#include <string>

struct PageFile {
    const char* name;          // as the page asks for it: "app.js"
    const char* contentType;   // "text/javascript; charset=utf-8"
    const unsigned char* bytes;
    size_t size;
};

// Null for a name that is not one of them.
const PageFile* FindPageFile(const std::string& name);

#endif
