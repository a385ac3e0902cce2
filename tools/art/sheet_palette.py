# SPDX-License-Identifier: GPL-2.0-or-later
"""The entry numbers the sprite sheet draws with, and the base palette they stand for.

The colours themselves are read from assets/base_palette.txt, the file the build embeds.
"""

from scene_palettes import base_palette  # noqa: F401  (re-exported for the sheet's modules)

# Entries the sheet draws with.
BLACK = 0
TEXTURE_DARK, TEXTURE_LIGHT = 1, 11   # purple-to-pink ramp
FIGURE_BACKGROUND = 12
WHITE = 13
PINK = 14
BLUE_LIGHT, BLUE_DEEP = 15, 16
GREY_DARK, GREY_MID, GREY_LIGHT = 17, 18, 19
ORANGE = 20
FONT_SHADES = (21, 22, 23, 24, 25)    # darkest to lightest grey-cyan
ORANGE_YELLOW = 26
CYAN = 27
