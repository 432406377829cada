#include "KPLSqliteStore/StoreCreate.h"

#include <filesystem>
#include <system_error>

#include "KPLPlatform/FileSystem.h"
#include "KPLPlatform/SqliteDb.h"
#include "KPLSqliteStore/StoreDatabase.h"

namespace kplstore {

bool CreateStore(const std::string& path, const std::vector<ContentFile>& files, bool replace, std::string& error) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !replace) {
    error = "store " + path + " exists";
    return false;
  }
  const std::string temporary = kpl::platform::SiblingTemporaryPath(path);
  (void)kpl::platform::RemoveFile(temporary);
  {
    StoreDatabase db;
    if (!db.Open(temporary, StoreDatabase::OpenMode::kCreate) || !db.Import(files)) {
      error = db.Error();
      db.Close();
      (void)kpl::platform::RemoveFile(temporary);
      return false;
    }
  }
  if (std::filesystem::exists(path, ec)) {
    // A write to the old file that was cut off left its journal, which the
    // next reader would play back into the new file: a writer's first read
    // rolls it back now.
    kpl::platform::SqliteDb old;
    (void)old.Open(path, kpl::platform::SqliteDb::Mode::kReadWrite, 5000);
  }
  std::string why;
  if (!kpl::platform::MoveFileOver(temporary, path, why)) {
    (void)kpl::platform::RemoveFile(temporary);
    error = "cannot create store " + path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace kplstore
