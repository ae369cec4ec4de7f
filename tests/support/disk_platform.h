// Screen tests that also touch files: the engine fixture with a library home in a fresh
// temporary folder, every drive pointing at it, and the program's file table.
#pragma once
#include <filesystem>
#include <memory>

#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/settings.h"
#include "tests/files/files_test_util.h"
#include "tests/support/engine_fixture.h"

namespace lume::testing {

class DiskTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        drives = std::make_unique<Drives>(home.path());
        files = std::make_unique<FileTable>(*drives, settings);
        Platform p{&console, &clock, sound.get(), &processes};
        p.settings = &settings;
        p.drives = drives.get();
        p.files = files.get();
        installPlatform(p);
    }
    void TearDown() override { files->closeAll(); }
    std::filesystem::path homePath() const { return home.path(); }

    filetest::TempDir home;
    Settings settings;
    std::unique_ptr<Drives> drives;
    std::unique_ptr<FileTable> files;
};

}  // namespace lume::testing
