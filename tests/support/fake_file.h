#pragma once

// A back-end file of a fake's own, in a temporary folder: the stores the tests run without the
// local back-end keep their records in it as the back-end keeps them in its own (the business
// is the sample's, 1).

#include "backend/backend_store.h"

#include <QTemporaryDir>

namespace quillomar::test {

struct FakeFile {
    FakeFile()
        : fakeStore(fakeDir.filePath(QStringLiteral("fake.sqlite")), 1)
    {
    }
    QTemporaryDir fakeDir;
    backend::BackendStore fakeStore;
};

} // namespace quillomar::test
