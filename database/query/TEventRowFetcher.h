#pragma once
// Reads the rows of an open event query on a thread of its own, in chunks, while
// the calling (GUI) thread turns the chunks into row records. Only the fetching
// thread touches the attachment until FetchEventChunks returns; the definition
// libraries are only called by the consumer, on the calling thread.
#include "database/query/TEventRowBuilder.h"

#include <functional>
#include <vector>

class TFbQuery;
class TEvtRegistry;

// Rows fetched together and the bytes their ranges point into.
struct TRawEventChunk {
  std::vector<TRawEventRow> Rows;
  std::vector<char> Bytes;
  void Clear() { Rows.clear(); Bytes.clear(); }
};

// Column positions of the event query's result, resolved once.
struct TEventColumns {
  int LogId, EvtDate, Data, Description, EvType, ClsId, SrcGuid, CatGuid, EvGuid, EvClassGuid;
  explicit TEventColumns(const TFbQuery& q);
};

// Appends the current row of q to the chunk (reads the blob only for a known event).
void ReadRawEventRow(TFbQuery& q, const TEventColumns& cols, const TEvtRegistry& registry,
                     TRawEventChunk& chunk, QByteArray& blobBuf);

// Where the calling thread's time went during FetchEventChunks.
struct TFetchStats {
  double WaitSeconds = 0;    // waiting for the fetching thread
  double ConsumeSeconds = 0; // inside consume
  double ConsumeCpuSeconds = 0; // processor time of the calling thread inside consume
  double FetchCpuSeconds = 0;   // processor time of the fetching thread
  qint64 Chunks = 0;
};

// Fetches every row of q (already open, first row current) and hands the chunks,
// in order, to consume on the calling thread. A fetch error is raised here after
// the chunks fetched before it were consumed; an error raised by consume stops the
// fetch and propagates. rowsPerChunk <= 0 picks the default.
void FetchEventChunks(TFbQuery& q, const TEvtRegistry& registry,
                      const std::function<void(const TRawEventChunk&)>& consume, int rowsPerChunk = 0,
                      TFetchStats* stats = nullptr);
