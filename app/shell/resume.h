// A resume: run a data set again for the files that did not end with status 0 in its last
// full run and the resumes after it, as TAV.LOG holds them. The command line and the log
// window both start one through here; the run controller does the run.
#pragma once

#include <cstddef>
#include <optional>

#include <QString>

#include "app/preview/preview.h"
#include "app/run/run.h"
#include "app/store/dataset.h"

namespace tav {

struct AppContext;

struct ResumePlan {
    DataSetRecord record;  // the data set as stored
    ResumeBasePtr base;    // what the log says is done
};

// The plan for data set n, or nothing after a message that says why (a number without a data
// set, the log switched off, no run of n in TAV.LOG, the data set unreadable).
std::optional<ResumePlan> plan_resume(const AppContext& context, int n);

// The dry run of a plan: what the resume would start now and what it skips (skipped_count).
Preview preview_resume(const AppSettings& settings, const ResumePlan& plan,
                       const PreviewOptions& options = {});

// The question of the log window before a resume: how many files run, how many are skipped.
QString resume_question(int data_set, std::size_t to_run, std::size_t skipped);

// The plan for data set n once the user has said yes to resume_question, with the counts of
// a dry run of it; nothing after a message (plan_resume) or a "No".
std::optional<ResumePlan> confirm_resume(const AppContext& context, int n);

}  // namespace tav
