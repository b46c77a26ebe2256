// Rendering capture lines into their form's bytes: the colourizer and the form's line renderer as
// one. A line's output depends on the lines before it only through the state of the two, which is
// one value that compares whole; so lines can be rendered on any thread from a state given, and
// two renderings in the same state render the same lines alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "colorize/colorizer.h"
#include "markup/writer.h"
#include "rules/classifier.h"
#include "rules/privacy.h"
#include "rules/ruleset.h"

namespace tavrix {

// What a run leaves out and renames before publishing (see rules/privacy.h): read by every thread
// that renders, never changed while they do.
struct TPrivacy {
  TRedaction Redact;
  const TPseudonyms* Names = nullptr;  // when the players are renamed
};

class TLineRendering {
 public:
  struct TState {
    TColorizer::TState Colours;
    std::uint64_t Form = 0;
    // The last attacker a combat line named, of a form told whom the accounting credits
    // (TLineDetail::All); kNoName for the others, so that their stretches agree as before.
    TNameId LastSource = kNoName;
    bool operator==(const TState&) const = default;
  };

  // As the run of the writer's form renders: terminalFont, no tables; countDamage, whether the
  // lines are told what the damage accounting reads in them.
  // privacy: what the lines leave out and rename, or null for nothing.
  TLineRendering(const TRuleSet& rules, const TMarkupWriter& writer, bool terminalFont,
                 bool countDamage, const TPrivacy* privacy = nullptr);
  TLineRendering(const TLineRendering&) = delete;
  TLineRendering& operator=(const TLineRendering&) = delete;

  // The state most stretches of lines start in: after a line that leaves no listing or table
  // open, as the form's renderer guesses.
  TState Guess() const { return {TColorizer::TState{}, form_->Guess(), kNoName}; }
  TState State() const { return {colorizer_.State(), form_->State(), lastSource_}; }

  // Starts rendering lines into out from the state given, out emptied.
  void Start(const TState& state, TRenderedLines& out);
  // Renders the capture line numbered `number` (from 1), as the classifier found it.
  void Line(std::string_view line, const TFinding& finding, std::uint64_t number,
            TRenderedLines& out);
  // After the capture's last line: renders the close of a table still open, as output of no
  // line; false when none is open.
  bool Close(TRenderedLines& out);
  // Ends the lines rendered since Start: their state and what they used go into out.
  void Finish(TRenderedLines& out) const { form_->Finish(out); }

  // Of an excerpt (see TLineRenderer::Resumed): the state a part starts in after lines that
  // left this one, no table open; and the end of a part, rendered as output of no line.
  TState Resumed(const TState& state) const;
  void EndPart(TRenderedLines& out);

 private:
  const TRuleSet& rules_;
  const TPrivacy* privacy_;
  // Of a line whose players are renamed: its new text and what is found in it.
  TClassifier classifier_;
  TClassifier::TScratch scratch_;
  std::string renamed_;
  TFinding reread_;
  TColorizer colorizer_;
  std::unique_ptr<TLineRenderer> form_;
  const TLineDetail detail_;
  const bool countDamage_;
  TNameId lastSource_ = kNoName;
};

}  // namespace tavrix
