#include "snapshot.h"

#include "runner.h"

namespace pagewatch {

cycleResult runAndCompare(const std::string& snapshotPath, const std::string& cmdStr) {
  std::string siteContent = runCmd(cmdStr);
  const std::string newPath = snapshotPath + "_new";
  // A partial new snapshot (a full disk) must never replace the stored one.
  if (!writeFile(newPath, siteContent)) removeFile(newPath);
  cycleResult result;
  if (pathExists(snapshotPath)) {
    // Comparing the two snapshots goes here.
  }
  renameFile(newPath, snapshotPath);
  return result;
}

}  // namespace pagewatch
