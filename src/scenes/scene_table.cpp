// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes/scene_table.h"

#include <string_view>

#include "scenes/closing_banner_scene.h"
#include "scenes/dot_wipe_scene.h"
#include "scenes/figure_zoom_scene.h"
#include "scenes/flower_text_scene.h"
#include "scenes/heart_dissolve_scene.h"
#include "scenes/hidden_part_scene.h"
#include "scenes/hill_landscape_scene.h"
#include "scenes/title_wave_scene.h"
#include "scenes/tumbling_bar_scene.h"
#include "scenes/twisted_column_scene.h"

namespace retrace {

namespace {

// The show in its fixed order, and last the hidden part, which is no part of it.
constexpr SceneModule kScenes[] = {
    {"DotWipeScene", dot_wipe::DotWipeScene, nullptr},
    {"TitleWaveScene", title_wave::TitleWaveScene, title_wave::Reset},
    {"TumblingBarScene", tumbling_bar::TumblingBarScene, tumbling_bar::Reset},
    {"FlowerTextScene", flower_text::FlowerTextScene, flower_text::Reset},
    {"FigureZoomScene", figure_zoom::FigureZoomScene, figure_zoom::Reset},
    {"TwistedColumnScene", twisted_column::TwistedColumnScene, twisted_column::Reset},
    {"HeartDissolveScene", heart_dissolve::HeartDissolveScene, heart_dissolve::Reset},
    {"HillLandscapeScene", hill_landscape::HillLandscapeScene, hill_landscape::Reset},
    {"ClosingBannerScene", closing_banner::ClosingBannerScene, closing_banner::Reset},
    {"HiddenPartScene", hidden_part::HiddenPartScene, hidden_part::Reset},
};

// The functions below all slice this one view, so a scene added to kScenes reaches them without a
// second list. The array has static storage, so the spans and the reference they hand out stay
// valid for the whole run.
constexpr std::span<const SceneModule> kAll{kScenes};
// ShowScenes and HiddenPartModule find the hidden part by position alone, so a row added after it
// stops the build here. The string_view makes this a comparison of characters, not of pointers.
static_assert(std::string_view(kAll.back().name) == "HiddenPartScene", "the hidden part comes last");

}  // namespace

std::span<const SceneModule> AllScenes() { return kAll; }

// Drops the last row: of ten entries, first(9) keeps indices 0..8 and ends with
// ClosingBannerScene.
std::span<const SceneModule> ShowScenes() { return kAll.first(kAll.size() - 1); }

const SceneModule& HiddenPartModule() { return kAll.back(); }

}  // namespace retrace
