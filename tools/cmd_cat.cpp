// prx cat: one resource's data to standard output, as tar -O does.
#include <iostream>
#include <memory>

#include "frontend/failure.h"
#include "frontend/files.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/standard_output.h"

int CatResource(const std::string& path, const Selection& selection) {
    OpenArchive archive;
    if (!archive.Open(path)) {
        return 1;
    }
    const int32_t index = PRXFindMatchingResource(archive.toc.get(), selection.type.c_str(), selection.id);
    if (index == 0) {
        ReportFailure(path, "nothing matches " + DescribeSelection(selection));
        return 1;
    }
    PRXResource header;
    if (!PRXReadResourceHeader(archive.file.get(), archive.toc.get(), index, PRXFileLength(archive.file.get()),
                               &header)) {
        ReportFailure(path, "cannot read resource " + std::to_string(index));
        return 1;
    }
    StandardOutput::UseBinaryMode();
    // The file stands at the data: copied in pieces, never held whole.
    const std::unique_ptr<char[]> buffer(new char[kFileBufferSize]);
    int64_t left = header.size - PRX_RESOURCE_HEADER_SIZE;
    while (left > 0) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kFileBufferSize)));
        if (std::fread(buffer.get(), 1, piece, archive.file.get()) != piece) {
            ReportFailure(path, "cannot read resource " + std::to_string(index));
            return 1;
        }
        std::cout.write(buffer.get(), static_cast<std::streamsize>(piece));
        left -= static_cast<int64_t>(piece);
    }
    return 0;
}
