/*
 * Gathers the report, summary, error output and status that a model run left in its folder into
 * one ModelRun, and gives the checkers two ways to look up fields in such lines. Failures go to
 * problem() and reading carries on, so a caller gets a ModelRun even when something was wrong.
 */
#include "tests/qemu/chip_model/model_run.h"

#include "tests/ftdi_chip_model/chip_types.h"

#include <cstdlib>

namespace guest_check::chip_model {

std::optional<Fields> line_named(const std::vector<std::string> &lines, const std::string &name) {
    auto found = lines_named(lines, name);
    if (found.size() != 1) {
        problem("not one \"" + name + "\" line but " + std::to_string(found.size()));
        return std::nullopt;
    }
    return found.front();
}

double number(const Fields &values, const std::string &key) {
    auto found = values.find(key);
    // A missing key gives -1, which fails a test for 0 and a test against a floor alike. atof
    // stops where the number ends, so "176.0us" reads as 176.
    return found == values.end() ? -1 : std::atof(found->second.c_str());
}

ModelRun read_model_run(const Run &run) {
    ModelRun model;
    model.report = lines_of(read_file(run.folder + "/report.txt"));
    model.summary = lines_of(read_file(run.folder + "/summary.txt"));
    const std::string model_errors = read_file(run.folder + "/model.err");
    if (!model_errors.empty()) problem("the chip model printed: " + model_errors);
    if (std::atoi(read_file(run.folder + "/model.status").c_str()) != 0)
        problem("the chip model did not end with status 0");
    if (model.report.empty() || model.report.front() != "chip " + run.chip)
        problem("the model's report is not of the " + run.chip);
    if (const ftdi_chip_model::ChipType *type = ftdi_chip_model::chip_type_named(run.chip))
        model.product = type->product;
    else
        problem("the chip model has no chip named " + run.chip);
    return model;
}

}  // namespace guest_check::chip_model
