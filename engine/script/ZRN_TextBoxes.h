#pragma once
// Text boxes of the script binding: ten framed boxes that wait for a typed word. The facade
// fills and opens slots directly (Zarnith::AddTextBox) and draws and polls one of them each
// frame (Zarnith::RenderTextBox). Positions and sizes are thousandths of the screen,
// colours 0..255.

#define TEXTBOX_SLOTS 10
#define TEXTBOX_TEXT_LEN 64

struct TextBoxSlot_t {
  int x, y, width, height;
  unsigned char frame[3];
  unsigned char inside[3];
  unsigned char text[3];
  int closeOnMatch;
  int open;
  char word[TEXTBOX_TEXT_LEN];
  char typed[TEXTBOX_TEXT_LEN];
  int typedLen;
};

extern TextBoxSlot_t g_TextBoxSlots[TEXTBOX_SLOTS];
extern int g_nActiveTextBox;     // the slot drawn each frame, -1 for none
extern int g_nTextBoxKeyRepeat;  // frames left before the next key is read

// Fills the slot (the word cut at 63 characters), clears the typed text and opens it. Slots
// outside 0..9 are refused with a log line.
void SetupTextBoxSlot(int x, int y, int width, int height, const unsigned char colours[9],
                      int closeOnMatch, int slot, const char* word);
// The slot's open flag; 0 outside 0..9.
int IsTextBoxSlotOpen(int slot);
// Draws an open slot in the World's current view and reads the keys typed into it: letters,
// digits and space append (up to width / 45 characters), backspace removes, Enter compares
// with the word (any letter case), closes the box on a match when close-on-match is set, and
// clears the typed text. After a key about ten calls pass before the next is read.
void DrawTextBoxSlot(int slot);
