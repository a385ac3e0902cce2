// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/scene_frames.h"

#include <map>
#include <vector>

#include "support/files.h"
#include "support/headless_run.h"

namespace retrace::testing {

namespace {

// Checks a recorder's refresh log against the table of scene lengths and puts the result into one
// line of text. A single pass over the rows gathers the scene names and counts the presents of
// each; the order is then compared first, and the counts only when it matches.
std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

}  // namespace

std::string SceneFramesFailure(const std::filesystem::path& log) {
  const std::vector<std::vector<std::string>> rows = ReadTabSeparated(log);
  const std::vector<std::string> header = {"refresh", "mode", "scene", "present", "crc32"};
  if (rows.empty() || rows.front() != header) return log.string() + ": not a refresh log of the recorder";
  std::vector<std::string> scenes;
  std::map<std::string, int> presented;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Checked before the columns are indexed below. Row 0 is the header, so row i is reported as
    // line i + 1.
    if (rows[i].size() != header.size()) return log.string() + ":" + std::to_string(i + 1) + ": not a refresh";
    scenes.push_back(rows[i][2]);
    if (rows[i][3] == "1") ++presented[rows[i][2]];
  }
  std::vector<std::string> show;
  for (const SceneFrames& entry : kShowSceneFrames) show.emplace_back(entry.scene);
  if (const std::vector<std::string> order = SceneOrder(scenes); order != show) {
    return log.string() + ": the scenes run " + Join(order) + "; the show's are " + Join(show);
  }
  std::string failure;
  for (const SceneFrames& entry : kShowSceneFrames) {
    // A scene that never presented has no entry, and the lookup then gives 0.
    const int frames = presented[std::string(entry.scene)];
    if (frames == entry.frames) continue;
    // The log's name goes before the first mismatch only; later ones follow after "; ".
    failure += (failure.empty() ? log.string() + ": " : "; ") + std::string(entry.scene) + " presents " +
               std::to_string(frames) + " frames, not " + std::to_string(entry.frames);
  }
  return failure;
}

}  // namespace retrace::testing
