// Owning handles for what the archive library hands out, so that front-end code releases
// nothing by hand: each releases what it holds on every way out.
#ifndef FRONTEND_HANDLES_H
#define FRONTEND_HANDLES_H

#include <memory>

#include "prx/blocks/prx.h"

struct ResourceReleaser {
    void operator()(PRXResource* resource) const { PRXReleaseResource(resource); }
};
using ResourceHandle = std::unique_ptr<PRXResource, ResourceReleaser>;

// A resource list and the resources in it.
class ResourceListHandle {
public:
    ResourceListHandle() = default;
    ~ResourceListHandle() { PRXReleaseResourceList(list_); }
    ResourceListHandle(const ResourceListHandle&) = delete;
    ResourceListHandle& operator=(const ResourceListHandle&) = delete;

    PRXResourceList& get() { return list_; }
    const PRXResourceList& get() const { return list_; }

    void PushBack(ResourceHandle resource) {
        list_.push_back(resource.get());
        resource.release();
    }
    void PushFront(ResourceHandle resource) {
        list_.push_front(resource.get());
        resource.release();
    }
    // Puts `resource` in the place of the one at `at`, which is released.
    void Replace(PRXResourceList::iterator at, ResourceHandle resource) {
        PRXReleaseResource(*at);
        *at = resource.release();
    }
    void Erase(PRXResourceList::iterator at) {
        PRXReleaseResource(*at);
        list_.erase(at);
    }
    // Releases every resource now and leaves the list empty.
    void Clear() { PRXReleaseResourceList(list_); }

private:
    PRXResourceList list_;
};

// A table of contents and its entries.
class TOCHandle {
public:
    TOCHandle() = default;
    ~TOCHandle() { PRXReleaseTOC(&toc_); }
    TOCHandle(const TOCHandle&) = delete;
    TOCHandle& operator=(const TOCHandle&) = delete;

    PRXTOC* get() { return &toc_; }
    const PRXTOC* get() const { return &toc_; }
    const PRXTOC& operator*() const { return toc_; }
    const PRXTOC* operator->() const { return &toc_; }

private:
    PRXTOC toc_;
};

#endif
