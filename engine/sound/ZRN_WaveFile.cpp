/*
 * Reads and writes RIFF WAVE files through the Windows multimedia file functions. In read mode
 * Open parses the format, then Rewind finds the data chunk, and Read copies from it while counting
 * down the bytes left. In write mode Open lays down the header chunks and starts an empty data
 * chunk, and Close completes the sizes. The two chunk records and the mode are shared by these
 * steps, so their order matters.
 */
#include "ZRN_WaveFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
const FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
const FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
const FOURCC kFact = mmioFOURCC('f', 'a', 'c', 't');

// Size of the open file; the position is kept.
LONG FileEnd(HMMIO file) {
  LONG here = mmioSeek(file, 0, SEEK_CUR);
  LONG end = mmioSeek(file, 0, SEEK_END);
  mmioSeek(file, here, SEEK_SET);
  return end;
}

// True when the chunk's data lies inside the file.
bool ChunkFitsFile(HMMIO file, const MMCKINFO& chunk) {
  LONG end = FileEnd(file);
  // The sum is made in 64 bits because it could wrap in 32: offset 0x30 plus size 0xFFFFFFF0 would
  // give 0x20 and pass as fitting.
  return end >= 0 && uint64_t(chunk.dwDataOffset) + chunk.cksize <= uint64_t(end);
}

}  // namespace

WaveFile::WaveFile()
    : m_pwfx(nullptr),
      m_hmmio(nullptr),
      m_ck(),
      m_ckRiff(),
      m_dwSize(0),
      m_mmioinfoOut(),
      m_nMode(0),
      m_bIsReadingFromMemory(FALSE),
      m_pbData(nullptr),
      m_pbDataCur(nullptr),
      m_ulDataSize(0),
      m_pResourceBuffer(nullptr) {}

WaveFile::~WaveFile() {
  Close();
  // Close keeps the format, so it is freed here, as the byte array it was allocated as.
  delete[] reinterpret_cast<BYTE*>(m_pwfx);
  m_pwfx = nullptr;
}

HRESULT WaveFile::Open(char* name, WAVEFORMATEX* format, int mode) {
  // Must come before the mode changes, since Close chooses between reading and writing cleanup by
  // the old mode.
  if (m_hmmio) Close();
  m_nMode = mode;
  m_bIsReadingFromMemory = FALSE;

  if (mode == WAVEFILE_READ) {
    if (!name) return E_INVALIDARG;
    delete[] reinterpret_cast<BYTE*>(m_pwfx);
    m_pwfx = nullptr;

    // MMIO_ALLOCBUF gives the file an I/O buffer, which Read later copies from directly.
    m_hmmio = mmioOpen(name, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!m_hmmio) {
      // Not on disk. The fallback is a "WAVE" or "WAV" resource of the program, read as a
      // memory file; the platform offers no resource lookup yet, so there is none.
      return E_FAIL;
    }

    HRESULT hr = ReadHeader();
    if (SUCCEEDED(hr)) hr = Rewind();
    if (FAILED(hr)) {
      Close();
      return hr;
    }
    // The size is saved separately because Read reduces the one in the chunk record; Rewind has
    // just set it to the full data length.
    m_dwSize = m_ck.cksize;
    return S_OK;
  }

  if (!format) return E_INVALIDARG;
  m_hmmio = mmioOpen(name, nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
  if (!m_hmmio) return E_FAIL;
  HRESULT hr = WriteHeader(format);
  if (SUCCEEDED(hr)) hr = Rewind();
  if (FAILED(hr)) {
    // Closed directly and not through Close, which would try to finish chunks that may not have
    // been created.
    mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    return hr;
  }
  return S_OK;
}

HRESULT WaveFile::ReadHeader() {
  if (!m_hmmio) return CO_E_NOTINITIALIZED;
  if (mmioDescend(m_hmmio, &m_ckRiff, nullptr, 0) != MMSYSERR_NOERROR) return E_FAIL;
  if (m_ckRiff.ckid != FOURCC_RIFF || m_ckRiff.fccType != kWave) return E_FAIL;

  MMCKINFO fmt = {};
  fmt.ckid = kFmt;
  // MMIO_FINDCHUNK searches within the RIFF chunk, so other chunks may stand before the format.
  if (mmioDescend(m_hmmio, &fmt, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return E_FAIL;
  // The format must lie inside its chunk and the chunk inside the file.
  if (fmt.cksize < sizeof(PCMWAVEFORMAT) || !ChunkFitsFile(m_hmmio, fmt)) return E_FAIL;

  PCMWAVEFORMAT pcm;
  if (mmioRead(m_hmmio, reinterpret_cast<HPSTR>(&pcm), sizeof(pcm)) != LONG(sizeof(pcm)))
    return E_FAIL;

  if (pcm.wf.wFormatTag == WAVE_FORMAT_PCM) {
    m_pwfx = reinterpret_cast<WAVEFORMATEX*>(new (std::nothrow) BYTE[sizeof(WAVEFORMATEX)]);
    if (!m_pwfx) return E_OUTOFMEMORY;
    // PCMWAVEFORMAT is WAVEFORMATEX without its last field, cbSize, so the copy leaves that field
    // to be set by hand.
    memcpy(m_pwfx, &pcm, sizeof(pcm));
    m_pwfx->cbSize = 0;
  } else {
    WORD extra = 0;
    // The extra bytes must fit the chunk as well: with a WAVEFORMATEX of 18 bytes, a chunk of 20
    // allows an extra size of 2 and refuses 4.
    if (fmt.cksize < sizeof(WAVEFORMATEX) ||
        mmioRead(m_hmmio, reinterpret_cast<HPSTR>(&extra), sizeof(extra)) != LONG(sizeof(extra)) ||
        sizeof(WAVEFORMATEX) + extra > fmt.cksize)
      return E_FAIL;
    m_pwfx = reinterpret_cast<WAVEFORMATEX*>(new (std::nothrow) BYTE[sizeof(WAVEFORMATEX) + extra]);
    if (!m_pwfx) return E_OUTOFMEMORY;
    memcpy(m_pwfx, &pcm, sizeof(pcm));
    m_pwfx->cbSize = extra;
    HPSTR extraBytes = reinterpret_cast<HPSTR>(m_pwfx) + sizeof(WAVEFORMATEX);
    if (mmioRead(m_hmmio, extraBytes, extra) != LONG(extra)) {
      delete[] reinterpret_cast<BYTE*>(m_pwfx);
      m_pwfx = nullptr;
      return E_FAIL;
    }
  }

  // Leaves the format chunk, matching the descend above, so that the file stands at the chunk
  // after it.
  if (mmioAscend(m_hmmio, &fmt, 0) != MMSYSERR_NOERROR) {
    delete[] reinterpret_cast<BYTE*>(m_pwfx);
    m_pwfx = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT WaveFile::Rewind() {
  if (!m_hmmio) return CO_E_NOTINITIALIZED;
  if (m_nMode == WAVEFILE_READ) {
    // The RIFF data starts with the four-character form type; skipping it lands on the first inner
    // chunk, so the search covers the whole file again.
    if (mmioSeek(m_hmmio, LONG(m_ckRiff.dwDataOffset + sizeof(FOURCC)), SEEK_SET) == -1)
      return E_FAIL;
    m_ck.ckid = kData;
    if (mmioDescend(m_hmmio, &m_ck, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
      return E_FAIL;
    // A data chunk that claims more bytes than the file holds is damaged or truncated.
    if (!ChunkFitsFile(m_hmmio, m_ck)) return E_FAIL;
    return S_OK;
  }
  // In write mode each call creates a new data chunk at the current position, with a size of 0
  // that is corrected when the chunk is ascended.
  m_ck.ckid = kData;
  m_ck.cksize = 0;
  if (mmioCreateChunk(m_hmmio, &m_ck, 0) != MMSYSERR_NOERROR) return E_FAIL;
  // Close hands this buffer state back to the file before it finishes the chunks.
  if (mmioGetInfo(m_hmmio, &m_mmioinfoOut, 0) != MMSYSERR_NOERROR) return E_FAIL;
  return S_OK;
}

HRESULT WaveFile::Read(void* dst, unsigned count, unsigned* got) {
  if (!m_hmmio) return CO_E_NOTINITIALIZED;
  if (!dst || !got) return E_INVALIDARG;
  *got = 0;

  MMIOINFO info;
  if (mmioGetInfo(m_hmmio, &info, 0) != MMSYSERR_NOERROR) return E_FAIL;
  // With 1000 bytes left, a request for 4096 yields 1000; at the end of the data it yields 0 and
  // still succeeds.
  unsigned wanted = std::min<unsigned>(count, m_ck.cksize);
  unsigned copied = 0;
  BYTE* out = static_cast<BYTE*>(dst);
  HRESULT hr = S_OK;
  while (copied < wanted) {
    // The I/O buffer is used up, so the next part is loaded. If it is still empty then, the file
    // ended before the data chunk did, and the read fails.
    if (info.pchNext == info.pchEndRead) {
      if (mmioAdvance(m_hmmio, &info, MMIO_READ) != MMSYSERR_NOERROR ||
          info.pchNext == info.pchEndRead) {
        hr = E_FAIL;
        break;
      }
    }
    unsigned n = std::min<unsigned>(wanted - copied, unsigned(info.pchEndRead - info.pchNext));
    memcpy(out + copied, info.pchNext, n);
    info.pchNext += n;
    copied += n;
  }
  m_ck.cksize -= copied;
  // Gives the advanced pointer back to the file; without this the next Read would start at the old
  // position.
  if (mmioSetInfo(m_hmmio, &info, 0) != MMSYSERR_NOERROR) hr = E_FAIL;
  // On failure the caller sees a count of 0, even if part of the destination has been written.
  if (FAILED(hr)) return hr;
  *got = copied;
  return S_OK;
}

HRESULT WaveFile::WriteHeader(WAVEFORMATEX* format) {
  if (!m_hmmio) return CO_E_NOTINITIALIZED;
  m_ckRiff.fccType = kWave;
  m_ckRiff.cksize = 0;
  if (mmioCreateChunk(m_hmmio, &m_ckRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR) return E_FAIL;

  m_ck.ckid = kFmt;
  m_ck.cksize = sizeof(PCMWAVEFORMAT);
  if (mmioCreateChunk(m_hmmio, &m_ck, 0) != MMSYSERR_NOERROR) return E_FAIL;
  // A format other than PCM is longer than the size preset above; ascending from the chunk writes
  // the true length.
  LONG bytes = format->wFormatTag == WAVE_FORMAT_PCM
                   ? LONG(sizeof(PCMWAVEFORMAT))
                   : LONG(sizeof(WAVEFORMATEX) + format->cbSize);
  if (mmioWrite(m_hmmio, reinterpret_cast<const char*>(format), bytes) != bytes) return E_FAIL;
  if (mmioAscend(m_hmmio, &m_ck, 0) != MMSYSERR_NOERROR) return E_FAIL;

  MMCKINFO fact = {};
  fact.ckid = kFact;
  fact.cksize = 0;
  if (mmioCreateChunk(m_hmmio, &fact, 0) != MMSYSERR_NOERROR) return E_FAIL;
  // A placeholder that reserves the four bytes; Close overwrites them.
  DWORD samples = 0xFFFFFFFF;
  if (mmioWrite(m_hmmio, reinterpret_cast<const char*>(&samples), sizeof(samples)) !=
      LONG(sizeof(samples)))
    return E_FAIL;
  if (mmioAscend(m_hmmio, &fact, 0) != MMSYSERR_NOERROR) return E_FAIL;
  return S_OK;
}

HRESULT WaveFile::Close() {
  if (!m_hmmio) return S_OK;
  HRESULT hr = S_OK;
  if (m_nMode == WAVEFILE_READ) {
    mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    delete[] m_pResourceBuffer;
    m_pResourceBuffer = nullptr;
    return hr;
  }

  // The dirty flag tells the multimedia functions that the buffer holds changes to be written out.
  m_mmioinfoOut.dwFlags |= MMIO_DIRTY;
  // The inner data chunk is ascended before the RIFF chunk around it, because the outer size
  // includes the inner one.
  if (mmioSetInfo(m_hmmio, &m_mmioinfoOut, 0) != MMSYSERR_NOERROR ||
      mmioAscend(m_hmmio, &m_ck, 0) != MMSYSERR_NOERROR ||
      mmioAscend(m_hmmio, &m_ckRiff, 0) != MMSYSERR_NOERROR) {
    hr = E_FAIL;
  } else {
    // The sample count of the "fact" chunk becomes 0: the data chunk is empty.
    mmioSeek(m_hmmio, 0, SEEK_SET);
    if (mmioDescend(m_hmmio, &m_ckRiff, nullptr, 0) != MMSYSERR_NOERROR) {
      hr = E_FAIL;
    } else {
      MMCKINFO fact = {};
      fact.ckid = kFact;
      if (mmioDescend(m_hmmio, &fact, &m_ckRiff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
        DWORD samples = 0;
        mmioWrite(m_hmmio, reinterpret_cast<const char*>(&samples), sizeof(samples));
        mmioAscend(m_hmmio, &fact, 0);
      }
      mmioAscend(m_hmmio, &m_ckRiff, 0);
    }
  }
  // The file is closed even when a step above failed, and that earlier error is still returned.
  if (mmioClose(m_hmmio, 0) != MMSYSERR_NOERROR) hr = E_FAIL;
  m_hmmio = nullptr;
  return hr;
}
