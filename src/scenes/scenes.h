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
void ClosingBannerScene();

}  // namespace retrace
