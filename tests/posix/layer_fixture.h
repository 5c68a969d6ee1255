#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "files/file_layer.h"
#include "files/posix/file_layer_posix.h"
#include "temp_folder.h"

namespace byteshift::testing {

inline const Bytes kLayerContents = patternBytes(5000);

// A name of the kind the engine gives temps of photo.jpg.
inline std::string tempNameOfPhoto(char letter) {
  return ".photo.jpg.byteshift-" + std::string(10, letter) + ".tmp";
}

// True when another open file description cannot take the file's lock,
// as another process could not.
inline bool lockedByAnother(const std::filesystem::path& path) {
  const int look = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (look < 0) {
    return false;
  }
  const bool locked = ::flock(look, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(look);
  return locked;
}

// The real Linux file layer on photo.jpg in a fresh folder, opened as a
// rewrite's target.
class FileLayerTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path = folder / "photo.jpg";
    writeFileBytes(path, kLayerContents, 0640);
    openTheTarget();
  }

  void openTheTarget() {
    target = layer.openTarget(path, files::MissingFile::Refuse);
    ASSERT_NE(target, nullptr);
  }

  // Writes all of bytes, as the engine does, in as many calls as it takes.
  bool writeAll(files::FileLayer::Temp& temp, const Bytes& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const std::optional<std::size_t> written = layer.write(temp, std::span(bytes).subspan(done));
      if (!written || *written == 0) {
        return false;
      }
      done += *written;
    }
    return true;
  }

  posix::PosixFileLayer layer;
  std::filesystem::path path;
  std::unique_ptr<files::FileLayer::Target> target;
};

}  // namespace byteshift::testing
