# What prx says of itself, read by the scripts that make its manual and its completions, so that
# both always show the commands and options the program takes.
package PrxHelp;
use strict;
use warnings FATAL => 'all';
use Exporter 'import';
our @EXPORT_OK = qw(run_prx parse_help option_names takes_value commands);

# The output of `PRX ARGUMENTS...`; dies when it fails.
sub run_prx {
    my ($prx, @arguments) = @_;
    open(my $pipe, '-|', $prx, @arguments) or die "cannot run $prx: $!\n";
    local $/;
    my $output = <$pipe> // '';
    close $pipe or die "$prx @arguments failed\n";
    return $output;
}

# The help as the parser lays it out: a summary, "Usage: ...", groups of rows such as
# "Options:" (a name column, two spaces or more, a description that may go on below), a footer.
sub parse_help {
    my ($text) = @_;
    my %help = (summary => '', usage => '', groups => {}, footer => '');
    my ($group, $row);
    for my $line (split /\n/, $text) {
        if (!$help{usage}) {
            if ($line =~ /^Usage: (.*\S)/) {
                $help{usage} = $1;
            } else {
                $help{summary} .= "$line\n";
            }
        } elsif ($line =~ /^(\S.*):$/) {
            $group = $1;
            $help{groups}{$group} = [];
        } elsif (defined $group && $line =~ /^  (\S+(?: \S+)*)(?: {2,}(\S.*))?$/) {
            $row = {term => $1, text => $2 // ''};
            push @{$help{groups}{$group}}, $row;
        } elsif (defined $row && $line =~ /^ {3,}(\S.*)$/) {
            $row->{text} .= ($row->{text} eq '' ? '' : ' ') . $1;
        } elsif ($line eq '') {
            ($group, $row) = (undef, undef);
        } else {
            $help{footer} .= "$line\n";
        }
    }
    die "no usage line in the help\n" unless $help{usage};
    $help{summary} =~ s/\s+$//;
    $help{footer} =~ s/\s+$//;
    return \%help;
}

# The names of an option row, "-t,--type TEXT REQUIRED" giving ("-t", "--type").
sub option_names {
    my ($row) = @_;
    my ($names) = split / /, $row->{term};
    return split /,/, $names;
}

# Whether an option row takes a value word after it ("-t,--type TEXT"), not a flag ("--json").
sub takes_value {
    my ($row) = @_;
    my ($names, @words) = split / /, $row->{term};
    return scalar grep { $_ ne 'REQUIRED' && $_ ne '...' } @words;
}

# The commands `prx --help` lists, in its order, as rows with their summaries.
sub commands {
    my ($tool) = @_;
    my $rows = $tool->{groups}{Subcommands} // [];
    die "the help lists no commands\n" unless @$rows;
    return @$rows;
}

1;
