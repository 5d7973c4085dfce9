"""Every image of the skin archive: theme-relative path, pixel size and its drawing (SVG text)."""
import drawings as d

COMMUNITY = ["appmedia", "Bahamut", "cafenaver", "discord", "facebook", "facebookgroup", "faq", "Instagram",
             "mycard", "Reddit", "twitter", "vk", "youtube"]
LAUNCHER_GLYPHS = {15: "globe", 16: "shield", 17: "sword", 18: "scroll", 19: "crown"}


def images():
    return list(_main()) + list(_dialogs()) + list(_public()) + list(_menu())


def _plate(folder, palette, w, h, states, ornate=False):
    for state in states:
        yield f"{folder}/img_btn_{palette}_{w}x{h}_{state}.png", w, h, d.plate_button(w, h, palette, state, ornate)


def _main():
    yield "main/bg.png", 1340, 750, d.hero_background(1340, 750)
    yield "main/dot_empty.png", 14, 14, d.dot(14, filled=False)
    yield "main/dot_filled.png", 14, 14, d.dot(14, filled=True)
    for state in ("normal", "hovered"):
        hovered = state == "hovered"
        yield f"main/img_btn_ChangeInstallPath_{state}.png", 36, 36, d.plate_icon(36, "folder", hovered)
        yield f"main/img_btn_close_{state}.png", 30, 30, d.caption_icon(30, "close", hovered)
        yield f"main/img_btn_min_{state}.png", 30, 30, d.caption_icon(30, "minimise", hovered)
        yield f"main/img_btn_setting_{state}.png", 30, 30, d.caption_icon(30, "gear", hovered)
    yield from _plate("main", "yellow", 262, 94, ("normal", "hover", "push", "gray"), ornate=True)
    yield "main/img_finish.png", 48, 48, d.finish_badge(48)
    # The window icon at the sizes desktops pick from; the 24-pixel one is also the caption's.
    for size in (16, 24, 32, 48, 64, 128, 256):
        yield f"main/img_icon_{size}x{size}.png", size, size, d.app_icon(size)
    yield "main/img_logo.png", 420, 150, d.logo(420, 150)
    for language in ("en", "ja", "zh_CN", "zh_TW"):
        yield f"main/img_logo_{language}.png", 420, 150, d.logo(420, 150, language)
    yield "main/img_predownloadBG.png", 228, 64, d.predownload_panel(228, 64)
    yield "main/img_whiteDiamondShape.png", 10, 10, d.diamond(10)


def _dialogs():
    blue_gray = ("normal", "hovered")
    yield "msgbox/bg.png", 504, 320, d.parchment_panel(504, 320)
    yield from _plate("msgbox", "blue", 156, 52, blue_gray)
    yield from _plate("msgbox", "gray", 156, 52, blue_gray)
    yield "optionsbox/bg.png", 504, 320, d.parchment_panel(504, 320)
    yield from _plate("optionsbox", "blue", 156, 52, blue_gray)
    yield from _plate("predlc", "blue", 156, 52, blue_gray)
    yield from _plate("predlc", "gray", 156, 52, blue_gray)
    yield "predlc/img_predownloadPatternBG.png", 580, 418, d.dark_panel(580, 418, pattern=True)
    yield "setup/bg.png", 584, 420, d.dark_panel(584, 420)
    yield from _plate("setup", "blue", 100, 40, blue_gray)
    yield from _plate("setup", "yellow", 388, 84, blue_gray, ornate=True)
    yield "setting/bg.png", 844, 540, d.parchment_panel(844, 540, column=240)
    yield from _plate("setting", "blue", 188, 56, blue_gray)
    yield from _plate("setting", "gray", 188, 56, blue_gray)
    yield "setting/img_btn_QuestionMark.png", 20, 20, d.help_icon(20)
    yield "setting/img_btn_White_230x46_normal.png", 230, 46, d.white_button(230, 46, pushed=False)
    yield "setting/img_btn_White_230x46_pushed.png", 230, 46, d.white_button(230, 46, pushed=True)
    yield "setting/img_edit_normal.png", 114, 36, d.edit_box(114, 36, disabled=False)
    yield "setting/img_edit_disable.png", 114, 36, d.edit_box(114, 36, disabled=True)


def _public():
    yield "public/bk_shadow.png", 90, 90, d.shadow(90, 30)
    yield "public/img_caption.png", 1340, 30, d.caption_strip(1340, 30)
    for glyph, name in (("play", "Play"), ("pause", "Pause")):
        for state in ("normal", "hovered", "disabled"):
            yield f"public/img_btn_{name}_{state}.png", 44, 44, d.round_button(44, glyph, state)
    for glyph, name in (("play", "btnStart"), ("pause", "btnPause"), ("download", "predownload")):
        for state in ("normal", "hover", "push", "disable"):
            yield f"public/img_{name}_{state}.png", 56, 56, d.round_button(56, glyph, state)
    for state in ("normal", "hovered"):
        yield f"public/img_btn_Close_17x16_{state}.png", 17, 16, d.small_close(17, 16, state == "hovered")
    for state in ("normal", "pushed"):
        yield f"public/img_btn_Radio_{state}.png", 24, 24, d.radio(24, state == "pushed")
        yield f"public/img_btn_Check_{state}.png", 26, 26, d.checkbox(26, state == "pushed")
    for part in ("thumb", "bk"):
        for state in ("normal", "hovered"):
            hovered = state == "hovered"
            yield f"public/img_vscrollbar_{part}_{state}.png", 14, 40, d.scroll_part(14, 40, part, hovered)
            yield f"public/img_hscrollbar_{part}_{state}.png", 40, 14, d.scroll_part(40, 14, part, hovered)


def _menu():
    for name in COMMUNITY:
        for state in ("normal", "hovered"):
            yield f"menu/img_icon_{name}_{state}.png", 48, 48, d.community_icon(48, name, state)
    for n, glyph in LAUNCHER_GLYPHS.items():
        for state in ("normal", "hovered", "gray"):
            yield f"menu/img_icon_pc_Launcher_{n}_{state}.png", 48, 48, d.community_icon(48, glyph, state)
