#!/usr/bin/perl
# Converts captures into BBCode and Discord messages and checks both with real parsers.
#
#   check.pl PROGRAM [--rules DIR] [--max-chars N] CAPTURE...
#
# Each capture is read where it is (the documents go to a temporary folder); its rule files come
# from --rules, else from the capture's own folder.
#
# BBCode, for each forum profile: the document is cut into posts at its "[b]Part K/M[/b]" lines
# (K from 1 to M, none when there is a single post); no post is longer than the forum's limit, as
# the forum counts it (phpBB: characters, with "&", "<", ">" and '"' as their HTML entities; SMF,
# XenForo: characters; MyBB: bytes). Each post goes through what the forum does when it saves it
# (SMF: every tag pair with nothing but blanks between removed, outside [code], again and again,
# and "[]" written "&#91;]"; MyBB and phpBB: the post trimmed; XenForo renders [CODE=rich] as its
# BBCode in a fixed font), MyBB's symbols "(c)", "(tm)", "(r)" must not be there outside [code],
# and then it is parsed by Parse::BBCode and by @bbob/parser (tests/posts/bbob-text.mjs): no tag
# but the writer's own ([color=#RRGGBB], [code]), and the text of the parses, joined, is the
# capture's text followed by the summary's. A block of columns that ends with its post gets a line
# end there, which the joining leaves out.
#
# Discord: the document is messages separated by an empty line: first the summary ("```", its
# lines, "```"), then each "```ansi", its lines and "```", at most the limit; no "```" inside; only
# the SGR codes 0, 1, 4, 30-37 and 40-47, and a reset at the end of every line that sets one. The
# messages' text without the codes and the marks of criticals, misses and experience, joined, is
# the capture's text; the whole summary follows in messages of its own, without colour.
#
# Markdown: read by cmark-gfm with GitHub's extensions: no HTML, no link and no element but the
# writer's own (headings, paragraphs, tables, images of the charts, code blocks); the code blocks'
# text, without the marks, is the capture's text.
#
# The BBCode document written through a pipe is the same, but for the blanks that fill the room of
# the part lines in a document written in place.
#
# A line longer than a post is cut over several: the line end its first pieces get in their posts
# is the only difference the joining allows, and only where the capture's line goes on.
#
# The capture's text is computed here on its own: the lines as the converter reads them (up to
# CR, one LF after a CR taken with it, a byte 26 ends the file), each decoded from UTF-8 when it
# is valid UTF-8 and from CP437 otherwise, without control characters (but TAB) or
# noncharacters.
use strict;
use warnings;
use utf8;
use Encode qw(decode);
use File::Basename qw(dirname);
use File::Spec;
use File::Temp qw(tempdir);
use JSON::PP;
use Parse::BBCode;

my $program = shift @ARGV or die "usage: check.pl PROGRAM [--rules DIR] [--max-chars N] CAPTURE...\n";
my ($rules, $max);
my @captures;
while (@ARGV) {
  my $arg = shift @ARGV;
  if ($arg eq '--rules') { $rules = shift @ARGV }
  elsif ($arg eq '--max-chars') { $max = shift @ARGV }
  else { push @captures, $arg }
}
my $here = dirname(File::Spec->rel2abs(__FILE__));
my $bbob = "$here/bbob-text.mjs";
my $work = tempdir(CLEANUP => 1);
my $failed = 0;
my $passed = 0;

sub slurp {
  my ($path) = @_;
  open(my $in, '<:raw', $path) or die "$path: $!\n";
  local $/;
  my $bytes = <$in>;
  return $bytes // '';
}

# The capture's lines, decoded, each followed by "\n". The file's first CR or LF decides the line
# ends: after a CR a line ends at CR (an LF after it belongs to the line end), after an LF at LF or
# CR (one of the other after it belongs to the line end).
sub capture_text {
  my ($bytes) = @_;
  $bytes =~ s/\x1A.*//s;
  my $lf = $bytes =~ /^[^\r\n]*\n/;
  my @lines = $lf ? split(/\n\r?|\r\n?/, $bytes, -1) : split(/\r\n?/, $bytes, -1);
  pop @lines if @lines && $lines[-1] eq '';
  my $text = '';
  for my $line (@lines) {
    my $copy = $line;
    my $decoded = eval { decode('UTF-8', $copy, Encode::FB_CROAK) };
    $decoded = decode('cp437', $line) unless defined $decoded;
    $decoded =~ s/[\x00-\x08\x0A-\x1F\x7F-\x9F\x{FDD0}-\x{FDEF}]//g;
    $decoded =~ s/[\x{FFFE}\x{FFFF}\x{1FFFE}\x{1FFFF}\x{2FFFE}\x{2FFFF}\x{3FFFE}\x{3FFFF}]//g;
    $decoded =~ s/([\x{4FFFE}-\x{10FFFF}])/(ord($1) & 0xFFFE) == 0xFFFE ? '' : $1/ge;
    $text .= "$decoded\n";
  }
  return $text;
}

# Whether the pieces, one after the other, make the expected text, a piece's last line end
# allowed to stand where the expected line goes on (a line cut over two posts).
sub joins {
  my ($expected, @pieces) = @_;
  my $at = 0;
  for my $piece (@pieces) {
    my $n = length $piece;
    if (substr($expected, $at, $n) eq $piece) {
      $at += $n;
    } elsif ($n > 0 && substr($piece, -1) eq "\n" && substr($expected, $at, $n - 1) eq substr($piece, 0, $n - 1)
             && substr($expected, $at + $n - 1, 1) ne "\n") {
      $at += $n - 1;
    } else {
      my $same = 0;
      $same++ while $same < $n && substr($piece, $same, 1) eq substr($expected, $at + $same, 1);
      my $from = $same > 40 ? $same - 40 : 0;
      my $json = JSON::PP->new->ascii;
      return 'differs at character ' . ($at + $same) . ":\n    got:  " .
             $json->encode([substr($piece, $from, 100)]) . "\n    want: " .
             $json->encode([substr($expected, $at + $from, 100)]);
    }
  }
  return $at == length $expected ? '' : "ends at character $at of " . length($expected);
}

sub convert {
  my ($capture, $out, @options) = @_;
  my @command = ($program, '--rules', $rules // dirname($capture), @options, '-o', $out, $capture);
  my $pid = fork // die "fork: $!\n";
  if ($pid == 0) {
    open(STDOUT, '>', '/dev/null');
    exec(@command) or exit 127;
  }
  waitpid($pid, 0);
  $? == 0 or die "failed: @command\n";
  return decode('UTF-8', slurp($out), Encode::FB_CROAK);
}

# The same through a pipe ("-o -"), which gets the posts from a spill file rather than in place.
sub convert_piped {
  my ($capture, @options) = @_;
  open(my $in, '-|', $program, '--rules', $rules // dirname($capture), @options, '-o', '-', $capture)
    or die "$program: $!\n";
  binmode $in;
  local $/;
  my $bytes = <$in> // '';
  close $in or die "failed through a pipe: $program @options $capture\n";
  return decode('UTF-8', $bytes, Encode::FB_CROAK);
}

# The messages of a Discord document: [text with the codes, code points].
sub messages {
  my ($doc, $limit, $problems) = @_;
  my @messages;
  my $rest = $doc;
  while (length $rest) {
    unless ($rest =~ s/\A(```(?:ansi)?\n)(.*?)```\n//s) {
      push @$problems, 'not a message at: ' . JSON::PP->new->ascii->encode([substr($rest, 0, 80)]);
      last;
    }
    my ($fence, $content) = ($1, $2);
    my $chars = length($fence) + length($content) + length('```');
    push @$problems, "a message of $chars characters" if $chars > $limit;
    push @$problems, 'a message that does not end with a line end' unless $content =~ /\n\z/ || $content eq '';
    push @$problems, 'a "```" that ends the block early' if $content =~ /```/;
    push @messages, $content;
    last unless length $rest;
    push @$problems, 'no empty line between two messages' unless $rest =~ s/\A\n//;
  }
  for my $content (@messages) {
    for my $line (split /\n/, $content) {
      my $codes = 0;
      while ($line =~ /\x1b\[([0-9;]*)m/g) {
        for my $p (split /;/, $1, -1) {
          push @$problems, "SGR code '$p' outside the set" unless $p =~ /\A(?:0|1|4|3[0-7]|4[0-7])\z/;
        }
        $codes++ if $1 ne '0';
      }
      (my $bare = $line) =~ s/\x1b\[[0-9;]*m//g;
      push @$problems, 'an escape that is no SGR code' if $bare =~ /\x1b/;
      push @$problems, 'a line that sets a colour and ends without a reset' if $codes && $line !~ /\x1b\[0m\z/;
    }
  }
  return @messages;
}

sub bare {
  my ($content) = @_;
  (my $text = $content) =~ s/\x1b\[[0-9;]*m//g;
  $text =~ s/^\x{AB}(?:CRIT|MISS|XP)\x{BB} //mg;
  return $text;
}

# The posts of a BBCode document, each without its part line. Game text can never make a part
# line: its "[" are all followed by "[b][/b]".
sub posts {
  my ($doc, $limit, $problems, $profile) = @_;
  my $part = qr/\A\[b\]Part (\d+)\/(\d+)\[\/b\] *\n\z/;
  my @lines = split /(?<=\n)/, $doc;
  my @posts;
  my $count = 0;
  if (grep { $_ =~ $part } @lines) {
    push @$problems, 'text before the first part line' unless $lines[0] =~ $part;
  } else {
    push @posts, ['', ''];
  }
  for my $line (@lines) {
    if ($line =~ $part) {
      my ($k, $m) = ($1, $2);
      push @$problems, "part $k where part " . (@posts + 1) . " belongs" if $k != @posts + 1;
      push @$problems, "part $k of $m after parts of $count" if $count && $m != $count;
      $count = $m;
      push @posts, [$line, ''];
    } elsif (@posts) {
      $posts[-1][1] .= $line;
    }
  }
  push @$problems, "the part lines count $count posts, there are " . @posts if $count && $count != @posts;
  push @$problems, 'a single post with a part line' if $count == 1;
  for my $post (@posts) {
    my $chars = cost($profile // '', $post->[0] . $post->[1]);
    push @$problems, "a post of $chars characters" if $chars > $limit;
  }
  # A block of columns that ends with its post closes on a line of its own.
  return map { (my $p = $_->[1]) =~ s/\n(\[\/code\]|\[\/CODE\])\n\z/\n$1/; $p } @posts;
}

# The text of a post as Parse::BBCode reads it, with what is not the writer's own reported.
sub perl_text {
  my ($post, $problems) = @_;
  my $parser = Parse::BBCode->new();
  my $walk;
  $walk = sub {
    my ($node, $inside) = @_;
    my $text = '';
    for my $child (@{ $node->get_content }) {
      if (!ref $child) {
        $text .= $child;
        next;
      }
      my $name = lc $child->get_name;
      my $attr = $child->get_attr;
      my $value = ref $attr->[0] ? $attr->[0][0] : $attr->[0];
      if ($name eq 'color' && $inside eq '' && defined $value && $value =~ /\A#[0-9A-F]{6}\z/) {
        $text .= $walk->($child, 'color');
      } elsif ($name eq 'code' && $inside eq '') {
        (my $code = $walk->($child, 'code')) =~ s/\[\x{200B}/[/g;
        $text .= $code;
      } else {
        push @$problems, "Parse::BBCode read a tag [$name] that is not the writer's";
        $text .= $walk->($child, $inside);
      }
    }
    return $text;
  };
  (my $text = $walk->($parser->parse($post), '')) =~ s/&#91;/[/g;
  return $text;
}

# A post as the forum keeps it once saved, and its length as the forum counts it.
sub saved {
  my ($profile, $post, $problems) = @_;
  if ($profile eq 'smf') {
    my @parts = split /(\[\/code\]|\[code(?:=[^\]]+)?\])/i, $post, -1;
    for (my $i = 0; $i < @parts; $i += 4) {
      1 while $parts[$i] =~ s/\[([a-z]+)\b[^\]]*\]\s*\[\/\1\]\s?//gi;
    }
    $post = join '', @parts;
    $post =~ s/\[\]/&#91;]/g;
  } elsif ($profile eq 'xenforo') {
    $post =~ s/\[CODE=rich\](.*?)\[\/CODE\]/$1/gs;
  }
  if ($profile eq 'mybb') {
    (my $outside = $post) =~ s/\[code\].*?\[\/code\]//gs;
    push @$problems, 'a "(c)", "(tm)" or "(r)" that MyBB turns into a symbol' if $outside =~ /\((?:c|tm|r)\)/i;
  }
  return $post;
}

sub cost {
  my ($profile, $text) = @_;
  return length(Encode::encode('UTF-8', $text)) if $profile eq 'mybb';
  return length($text) unless $profile eq 'phpbb';
  my $n = length($text);
  $n += 4 * ($text =~ tr/&//) + 3 * ($text =~ tr/<>//) + 5 * ($text =~ tr/"//);
  $n += 5 * (() = $text =~ /(?:script|about|applet|activex|chrome):/gi);
  return $n;
}

sub check {
  my ($capture) = @_;
  my @problems;
  my $bytes = slurp($capture);
  # A terminal stream (ESC "[" in its first 64 KB) is read through the program's line terminal: its
  # text is that of the plain capture beside it, when the fixture has one.
  if (substr((split /\x1A/, $bytes, 2)[0] // '', 0, 65536) =~ /\e\[/) {
    (my $plain = $capture) =~ s{[^/]*\z}{plain.txt};
    unless (-f $plain) {
      print "note $capture: a terminal stream without a plain.txt beside it, not checked\n";
      return 1;
    }
    $bytes = slurp($plain);
  }
  my $expected = capture_text($bytes);
  my @limits = defined $max ? ('--max-chars', $max) : ();
  my $discord_limit = $max // 2000;
  my $bbcode_limit = $max // 60000;

  # Discord, the log alone, then with the summary.
  my @log = messages(convert($capture, "$work/log.txt", '--format', 'discord', '--no-damage', @limits),
                     $discord_limit, \@problems);
  shift @log;  # the summary
  my $why = joins($expected, map { bare($_) } @log);
  push @problems, "Discord text: $why" if $why;
  my @all = messages(convert($capture, "$work/all.txt", '--format', 'discord', @limits), $discord_limit,
                     \@problems);
  for my $i (0 .. $#log) {
    push @problems, "Discord message $i differs once the summary is added" if ($all[$i + 1] // '') ne $log[$i];
  }
  my @summary = @all[@log + 1 .. $#all];
  push @problems, 'no Discord summary message' unless @summary;
  for (@summary) { push @problems, 'colour in the Discord summary' if /\x1b\[(?!0m)/ }
  # The summary's text, from messages long enough for every line whole.
  my @whole = messages(convert($capture, "$work/whole.txt", '--format', 'discord', '--max-chars', 1000000000),
                       1000000000, \@problems);
  my @whole_log = messages(convert($capture, "$work/whole-log.txt", '--format', 'discord', '--no-damage',
                                   '--max-chars', 1000000000), 1000000000, \@problems);
  my $summary_text = join '', map { bare($_) } @whole[@whole_log .. $#whole];
  $why = joins($summary_text, map { bare($_) } @summary);
  push @problems, "Discord summary: $why" if $why;

  # BBCode for each forum, saved as the forum saves it and read by both parsers.
  my %limits = (phpbb => 60000, smf => 20000, mybb => 65535, xenforo => 25000);
  my $posts = 0;
  for my $profile (qw(phpbb smf mybb xenforo)) {
    my @profiled = ('--forum-profile', $profile, @limits);
    my $doc = convert($capture, "$work/posts.txt", '--format', 'bbcode', @profiled);
    (my $unpadded = $doc) =~ s/^(\[b\]Part \d+\/\d+\[\/b\]) +$/$1/mg;
    push @problems, "$profile: the document through a pipe differs"
      if convert_piped($capture, '--format', 'bbcode', @profiled) ne $unpadded;
    my @posts = map { saved($profile, $_, \@problems) } posts($doc, $max // $limits{$profile}, \@problems, $profile);
    $posts += @posts;
    my @perl = map { perl_text($_, \@problems) } @posts;
    $why = joins($expected . $summary_text, @perl);
    push @problems, "$profile: BBCode text (Parse::BBCode): $why" if $why;
    open(my $saved, '>:encoding(UTF-8)', "$work/saved.txt") or die "$!\n";
    # A post that does not end with a line end gets one, for the next part line, left out again.
    my @ended = map { /\n\z/ || $_ eq '' } @posts;
    print $saved join('', map { "[b]Part 0/0[/b]\n" . $posts[$_] . ($ended[$_] ? '' : "\n") } 0 .. $#posts);
    close $saved;
    my $json = `node "$bbob" "$work/saved.txt"`;
    if ($? != 0) {
      push @problems, '@bbob/parser: the script failed';
    } else {
      my $result = JSON::PP->new->utf8->decode($json);
      push @problems, map { "$profile: \@bbob/parser: $_" } @{ $result->{problems} };
      my @texts = @{ $result->{posts} };
      for my $i (0 .. $#texts) { $texts[$i] =~ s/\n\z// unless $ended[$i] }
      $why = joins($expected . $summary_text, map { s/&#91;/[/gr } @texts);
      push @problems, "$profile: BBCode text (\@bbob/parser): $why" if $why;
      push @problems, '@bbob/parser found ' . @{ $result->{posts} } . ' posts, not ' . @posts
        if @{ $result->{posts} } != @posts;
    }
  }

  # Markdown, read by cmark-gfm.
  my $md = convert($capture, "$work/doc.md", '--format', 'markdown');
  open(my $gfm, '-|', 'cmark-gfm', '--extension', 'table', '--extension', 'autolink',
       '--extension', 'strikethrough', '--extension', 'tasklist', '--to', 'html', "$work/doc.md")
    or die "cmark-gfm: $!\n";
  binmode $gfm, ':encoding(UTF-8)';
  my $html = do { local $/; <$gfm> };
  close $gfm or push @problems, 'cmark-gfm failed';
  my %allowed = map { $_ => 1 } qw(h1 h2 p table thead tbody tr th td img pre code);
  while ($html =~ /<\/?([a-z0-9]+)/g) {
    push @problems, "Markdown: an element <$1> that is not the writer's" unless $allowed{$1};
  }
  while ($html =~ /<img src="([^"]*)"/g) {
    push @problems, "Markdown: an image of $1" unless $1 =~ /\.(?:damage|hp)\.svg\z/;
  }
  my $code = '';
  while ($html =~ /<pre><code class="language-text">(.*?)<\/code><\/pre>/gs) { $code .= $1 }
  for ($code) { s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/&/g }
  $code =~ s/^\x{AB}(?:CRIT|MISS|XP)\x{BB} //mg;
  $why = joins($expected, $code);
  push @problems, "Markdown text: $why" if $why;

  my $name = $capture . (defined $max ? " (--max-chars $max)" : '');
  if (@problems) {
    my %seen;
    print "FAIL $name\n", map { "  $_\n" } grep { !$seen{$_}++ } @problems;
    $failed++;
  } else {
    printf "ok   %s: %d posts of four forums, %d messages (%d of the summary)\n", $name, $posts,
      scalar @all, scalar @summary;
    $passed++;
  }
}

binmode STDOUT, ':encoding(UTF-8)';
check($_) for @captures;
print "posts: $passed passed, $failed failed\n";
exit($failed == 0 && $passed > 0 ? 0 : 1);
