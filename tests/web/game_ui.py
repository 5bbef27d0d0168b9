"""Where the game's buttons are, and how a reference-frame point lands on a screen.

The game lays its user interface out in a 1080x1920 reference frame (origin bottom-left) that is
scaled to fit the screen's height and centred horizontally; on a screen narrower than the reference, or
with a safe area (a notch, a home bar), it fits the safe area's width or height and is centred in it. The rectangles are the ones the scenes
build (main menu, level select, privacy alert, an ad's close button); the native check in browser_test.py taps them in the
desktop build, so a moved button fails there first.
"""

BUTTONS = {
    "AcceptPolicyButton": (540, 880, 620, 130),
    "PlayButton": (540, 1000, 560, 170),
    "Level1Button": (300, 1300, 380, 270),
    # The quit question's YES (the pop-up the back key opens in the main menu).
    "YesButton": (330, 760, 340, 130),
    # The pause panel's sound switch in a match.
    "PauseSoundButton": (380, 585, 300, 100),
    # A full-screen ad's close button (the simulated ad networks' overlay), top right.
    "AdCloseButton": (1000, 1840, 120, 120),
    # A match's pause button, the HUD's right edge.
    "PauseButton": (1000, 1560, 110, 110),
}
# The HUD's label at its left edge (a match's COINS caption).
COINS_CAPTION = (105, 1680, 170, 50)

# A swipe that starts on the pitch in front of the ball and runs up the screen toward the goal:
# reference-frame points, the same for every screen whose height fits the reference frame.
SHOT_FROM = (540, 440)
SHOT_TO = (550, 1120)


def frame(width, height, insets=(0, 0, 0, 0)):
    """The reference frame on a width x height page with safe-area insets (left, top, right, bottom):
    its scale and the page point of its bottom-left corner, in CSS pixels from the page's top-left.
    It fits the safe area's height, or its width where that is narrower than the reference."""
    left, top, right, bottom = insets
    w, h = width - left - right, height - top - bottom
    if insets == (0, 0, 0, 0) and width * 1920 >= height * 1080:
        scale = height / 1920.0
    else:
        scale = min(h / 1920.0, w / 1080.0)
    x = left + (w - 1080.0 * scale) / 2
    y_bottom = top + h - (h - 1920.0 * scale) / 2
    return scale, x, y_bottom


def to_screen(ref, width, height, insets=(0, 0, 0, 0)):
    """A reference point as CSS pixels from the top-left of a width x height page."""
    scale, x, y_bottom = frame(width, height, insets)
    return (round(x + ref[0] * scale, 1), round(y_bottom - ref[1] * scale, 1))


def button_point(name, width, height, insets=(0, 0, 0, 0)):
    r = BUTTONS[name]
    return to_screen((r[0], r[1]), width, height, insets)
