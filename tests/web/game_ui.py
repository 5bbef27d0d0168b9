"""Where the game's buttons are, and how a reference-frame point lands on a screen.

The game lays its user interface out in a 1080x1920 reference frame (origin bottom-left) that is
scaled to fit the screen's height and centred horizontally. The rectangles are the ones the scenes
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
}

# A swipe that starts on the pitch in front of the ball and runs up the screen toward the goal:
# reference-frame points, the same for every screen whose height fits the reference frame.
SHOT_FROM = (540, 440)
SHOT_TO = (550, 1120)


def to_screen(ref, width, height):
    """A reference point as CSS pixels from the top-left of a width x height page."""
    scale = 1920.0 / height
    canvas_w = width * scale
    x = (ref[0] + (canvas_w - 1080.0) / 2) / scale
    y_up = ref[1] / scale
    return (round(x, 1), round(height - y_up, 1))


def button_point(name, width, height):
    r = BUTTONS[name]
    return to_screen((r[0], r[1]), width, height)
