/*
 * Keeps a table of on-screen boxes, each waiting for a word. Setup fills and opens a slot; each
 * draw call then paints it, polls the keyboard into it and prints the text typed so far. Enter
 * ends an attempt, and a match can close the slot, after which drawing it does nothing. One key
 * countdown is shared by the whole table.
 */
#include "ZRN_TextBoxes.h"

#include <cstring>
#include <strings.h>

#include "ZRN_LogFile.h"
#include "ZRN_Render3D.h"
#include "ZRN_Viewport.h"
#include "ZRN_World.h"
#include "winuser.h"

TextBoxSlot_t g_TextBoxSlots[TEXTBOX_SLOTS];
int g_nActiveTextBox = -1;
int g_nTextBoxKeyRepeat = 0;

namespace {

const int kKeyRepeatFrames = 10;

bool ValidSlot(int slot) { return slot >= 0 && slot < TEXTBOX_SLOTS; }

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The keys of one poll, while no repeat countdown runs.
void ReadTyping(TextBoxSlot_t& box)
{
  if (g_nTextBoxKeyRepeat != 0)
    return;
  // Width is in thousandths, so a box of 450 takes 10 characters.
  const int maxLen = box.width / 45;
  if (box.typedLen < maxLen) {
    for (int vk = 0; vk < 256 && box.typedLen < maxLen; ++vk) {
      bool letter = vk >= 'A' && vk <= 'Z';
      bool digit = vk >= '0' && vk <= '9';
      if (!(letter || digit || vk == VK_SPACE) || !KeyDown(vk))
        continue;
      if (box.typedLen >= TEXTBOX_TEXT_LEN - 1)
        break;
      // The virtual key codes of letters, digits and space equal their ASCII codes, so letters are
      // stored in upper case; the comparison on Enter therefore ignores case.
      box.typed[box.typedLen++] = char(vk);
      box.typed[box.typedLen] = '\0';
      g_nTextBoxKeyRepeat = kKeyRepeatFrames;
    }
  }
  if (KeyDown(VK_BACK)) {
    if (box.typedLen > 0)
      box.typed[--box.typedLen] = '\0';
    g_nTextBoxKeyRepeat = kKeyRepeatFrames;
  }
  if (KeyDown(VK_RETURN)) {
    if (strcasecmp(box.typed, box.word) == 0 && box.closeOnMatch)
      box.open = 0;
    box.typed[0] = '\0';
    box.typedLen = 0;
  }
}

} // namespace

void SetupTextBoxSlot(int x, int y, int width, int height, const unsigned char colours[9],
                      int closeOnMatch, int slot, const char* word)
{
  if (!ValidSlot(slot)) {
    ZRN_LOG_ERROR(LOG_UNKNOWN, "Text box slot %d is outside 0..%d", slot, TEXTBOX_SLOTS - 1);
    return;
  }
  TextBoxSlot_t& box = g_TextBoxSlots[slot];
  box.x = x;
  box.y = y;
  box.width = width;
  box.height = height;
  std::memcpy(box.frame, colours, 3);
  std::memcpy(box.inside, colours + 3, 3);
  std::memcpy(box.text, colours + 6, 3);
  box.closeOnMatch = closeOnMatch;
  // strncpy writes no terminator when the word fills the limit, hence the explicit one below.
  std::strncpy(box.word, word ? word : "", TEXTBOX_TEXT_LEN - 1);
  box.word[TEXTBOX_TEXT_LEN - 1] = '\0';
  box.typed[0] = '\0';
  box.typedLen = 0;
  box.open = 1;
}

int IsTextBoxSlotOpen(int slot) { return ValidSlot(slot) ? g_TextBoxSlots[slot].open : 0; }

void DrawTextBoxSlot(int slot)
{
  if (!ValidSlot(slot) || !g_TextBoxSlots[slot].open)
    return;
  TextBoxSlot_t& box = g_TextBoxSlots[slot];
  Viewport* view = World::Instance()->GetCurView();
  Render3D* render = view ? view->GetRender3D() : nullptr;
  if (render) {
    const float s = view->GetAspectScale();
    const float x = box.x / 1000.0f, y = box.y / 1000.0f;
    const float w = box.width / 1000.0f, h = box.height / 1000.0f;
    render->DisableFog();
    render->SetBlendColor(box.frame[0] / 255.0f, box.frame[1] / 255.0f, box.frame[2] / 255.0f, 1.0f);
    // Scaling about x = 1 keeps a box that touches the right edge there: with s = 0.75, x = 0.6
    // becomes 0.7 and a width of 0.4 becomes 0.3.
    render->RenderScreenQuad((x - 1.0f) * s + 1.0f, y, w * s, h * s, nullptr);
    render->SetBlendColor(box.inside[0] / 255.0f, box.inside[1] / 255.0f, box.inside[2] / 255.0f, 1.0f);
    render->RenderScreenQuad((x + 0.04f - 1.0f) * s + 1.0f, y + 0.04f, (w - 0.08f) * s, h - 0.08f,
                             nullptr);
  }
  // Runs before the text is drawn, so a new character shows in the same frame; keys are read even
  // without a view.
  ReadTyping(box);
  if (view)
    view->DrawTextA(box.typed, box.text[0] / 255.0f, box.text[1] / 255.0f, box.text[2] / 255.0f,
                    1.0f, box.x / 1000.0f + 0.05f, box.y / 1000.0f + 0.06f, 0.04f);
  // The call that reads a key already counts 10 down to 9, so the next nine calls skip the
  // keyboard and the one after them reads again.
  if (g_nTextBoxKeyRepeat > 0)
    --g_nTextBoxKeyRepeat;
}
