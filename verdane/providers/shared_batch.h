#pragma once
// One user-started operation over many items: at most four at a time, each item failing on its
// own, all failures reported together at the end.
#include "verdane/common/storage/task_queue.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/providers/state_global.h"

namespace ks {

// The log line and report entry of one failed item.
UpdatingMessage batchFailure(const QString& label, std::exception_ptr error);

inline constexpr int kBatchRunCapacity = 4;

// Runs task over every item through a fresh pool of four, under the tag's loading flag; a failed
// item is logged ("label ===> error") and kept in its slot; the outcomes are reported in item order
// after the body, also when the body itself failed.
template <class Item>
QCoro::Task<void> batchRun(GlobalState& global, QList<Item> items, std::function<QCoro::Task<void>(Item)> task,
                           std::function<QString(const Item&)> labelOf, std::optional<LoadingTag> loading = std::nullopt) {
  auto pool = std::make_shared<storage::TaskPool>(kBatchRunCapacity);
  auto outcomes = std::make_shared<QList<std::optional<UpdatingMessage>>>(items.size());
  std::function<QCoro::Task<bool>()> body = [pool, outcomes, items, task, labelOf]() -> QCoro::Task<bool> {
    std::vector<QCoro::Task<void>> jobs;
    for (qsizetype i = 0; i < items.size(); ++i) {
      auto job = [](std::shared_ptr<storage::TaskPool> pool, std::shared_ptr<QList<std::optional<UpdatingMessage>>> outcomes,
                    qsizetype index, Item item, std::function<QCoro::Task<void>(Item)> task,
                    QString label) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
          auto run = pool->run([&task, &item]() -> QCoro::Task<int> {
            co_await task(item);
            co_return 0;
          });
          co_await std::move(run);
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) (*outcomes)[index] = batchFailure(label, failure);
      };
      jobs.push_back(job(pool, outcomes, i, items[i], task, labelOf(items[i])));
    }
    for (auto& j : jobs) co_await std::move(j);
    co_return true;
  };
  auto run = global.loadingRun<bool>(std::move(body), loading);
  co_await std::move(run);
  QList<UpdatingMessage> failures;
  for (const auto& s : *outcomes)
    if (s) failures << *s;
  global.container().read(appDialogsProvider)->showFailures(failures);
}

}  // namespace ks
