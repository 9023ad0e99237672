/*
 * Fills the window's text table with fixed strings, where `{}` marks the place of a value.
 */
#include "shell/main_window_texts.h"

namespace kestrum_desktop {

window::WindowTexts main_window_texts()
{
    window::WindowTexts texts;
    texts.find_placeholder = "在页面中查找";
    texts.find_matches = "{} 个匹配";
    texts.find_no_match = "无匹配";
    texts.leave_title = "要离开工作台吗？";
    texts.leave_detail = "工作台中可能有尚未保存的更改，离开后将会丢失。";
    texts.stay = "留下(_S)";
    texts.leave = "离开(_L)";
    texts.page_dialog_ok = "确定";
    texts.page_dialog_cancel = "取消";
    texts.save_title = "保存";
    texts.download_saved = "已保存 {}";
    // Two places, in this order: the name the file was saved under, then the one that could not go
    // to the trash and was kept.
    texts.download_saved_beside = "已另存为 {}：{} 无法移入回收站，已保留";
    texts.download_failed = "下载失败：{}";
    texts.download_too_large = "未保存 {}：大小超过 {} 上限";
    texts.open_folder = "打开所在文件夹";
    texts.page_still_arriving = "工作台页面仍在传输…";
    texts.escape_hint = "按 Esc 退出";
    return texts;
}

} // namespace kestrum_desktop
