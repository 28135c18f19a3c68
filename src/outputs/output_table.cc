#include "outputs/output_table.h"

#include <functional>
#include <vector>

#include "outputs/clips_output.h"
#include "outputs/influx_output.h"
#include "outputs/journal_output.h"
#include "outputs/mqtt_output.h"
#include "outputs/stream_output.h"
#include "platform/linux/host/settings.h"

namespace korvel {

std::span<const OutputRow> output_rows() {
  static constexpr OutputRow kRows[] = {
      // First: at the run's end its last clips reach the others before their end records.
      {"audio", open_clips_output},
      {"journal", open_journal_output, true},
      {"mqtt", open_mqtt_output},
      {"influx", open_influx_output},
      // After audio, whose sound it sends.
      {"stream", open_stream_output},
  };
  return kRows;
}

bool Outputs::open(std::span<const OutputRow> rows, RecordHost& host, std::FILE* err) {
  // An observer of its own may come before the journal's row: it gets the journal at the end.
  std::vector<std::function<void(RecordWriter&)>> notes_wanted;
  for (const OutputRow& row : rows) {
    const std::string value = setting(row.key);
    if (value.empty()) continue;
    OpenOutput out;
    std::string message;
    if (!row.open(value, out, message)) {
      std::fprintf(err, "%s\n", message.c_str());
      return false;
    }
    if (out.commands) commands_ = out.commands;
    if (out.observer) {
      if (out.notes_to) notes_wanted.push_back(std::move(out.notes_to));
      opened_.push_back({nullptr, nullptr, std::move(out.observer)});
      continue;
    }
    // A run's records carry one run id in every output.
    const RecordWriter* before = nullptr;
    for (const Opened& o : opened_) {
      if (o.writer) before = o.writer.get();
    }
    auto writer = std::make_unique<RecordWriter>(*out.sink, std::move(out.form), host, before);
    if (row.keeps_notes) {
      notes_ = writer.get();
    } else if (notes_ != nullptr) {
      writer->notes_to(*notes_, row.key);
    }
    opened_.push_back({std::move(out.sink), std::move(writer), nullptr});
  }
  if (notes_ != nullptr) {
    for (const auto& give : notes_wanted) give(*notes_);
  }
  return true;
}

std::vector<ScanObserver*> Outputs::observers() const {
  std::vector<ScanObserver*> out;
  for (const Opened& o : opened_) {
    out.push_back(o.writer ? static_cast<ScanObserver*>(o.writer.get()) : o.observer.get());
  }
  return out;
}

long Outputs::close() {
  long lost = 0;
  for (Opened& o : opened_) {
    if (o.sink) lost += o.sink->close();
    o.observer.reset();  // an observer of its own says at its end what it lost
  }
  return lost;
}

}  // namespace korvel
