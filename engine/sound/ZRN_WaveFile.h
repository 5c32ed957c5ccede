// Reader and writer of RIFF WAVE files: the sample format and the sample data of a WAV file
// on disk (or of a "WAVE"/"WAV" resource of the program), for the sound layer to copy into
// sound buffers. The writer creates a file with a format chunk and an empty data chunk.
// Every operation returns an HRESULT and logs nothing.
#pragma once

#include "windows.h"
#include "mmsystem.h"

#define WAVEFILE_READ 1
#define WAVEFILE_WRITE 2

class WaveFile {
 public:
  WaveFile();
  ~WaveFile();

  // mode WAVEFILE_READ: opens name and reads its format; any other mode creates the file
  // and writes the header for format.
  HRESULT Open(char* name, WAVEFORMATEX* format, int mode);
  HRESULT Close();
  // Copies up to count bytes of the data chunk from the read position; *got = bytes copied
  // (0 once the data is used up, until Rewind).
  HRESULT Read(void* dst, unsigned count, unsigned* got);
  // Reading: back to the first byte of the data. Writing: starts the data chunk.
  HRESULT Rewind();

  WAVEFORMATEX* GetFormat() { return m_pwfx; }
  DWORD GetSize() { return m_dwSize; }

 protected:
  HRESULT ReadHeader();
  HRESULT WriteHeader(WAVEFORMATEX* format);

  WAVEFORMATEX* m_pwfx;  // the file's format: 18 bytes for PCM, 18 + extra bytes otherwise
  HMMIO m_hmmio;
  MMCKINFO m_ck;         // the current chunk; while reading data its size is the unread rest
  MMCKINFO m_ckRiff;
  DWORD m_dwSize;        // bytes in the data chunk
  MMIOINFO m_mmioinfoOut;
  int m_nMode;
  BOOL m_bIsReadingFromMemory;  // the in-memory source: never used
  BYTE* m_pbData;
  BYTE* m_pbDataCur;
  ULONG m_ulDataSize;
  BYTE* m_pResourceBuffer;  // copy of the resource the file is read from, or null

 private:
  WaveFile(const WaveFile&) = delete;
  WaveFile& operator=(const WaveFile&) = delete;
};
