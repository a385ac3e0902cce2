// The scene routines, in the order the show plays them.
#pragma once

namespace retrace {

void DotWipeScene();
void TitleWaveScene();
void TumblingBarScene();
void FlowerTextScene();
void FigureZoomScene();
void TwistedColumnScene();
void HeartDissolveScene();
void HillLandscapeScene();
void ClosingBannerScene();
// Plays after the show, only once the hidden key sequence has been typed.
void HiddenPartScene();

}  // namespace retrace
