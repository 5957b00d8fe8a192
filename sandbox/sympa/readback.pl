# What Sympa itself makes of the lists of one family, read through its own
# modules (run by real-sympa inside its root, as the user sympa):
#
#   perl readback.pl FAMILY DOMAIN...
#
# prints per list of the family, sorted by address, the lines
#   list ADDRESS STATUS
#   param ADDRESS NAME VALUE          subject, custom_subject, lang,
#                                     process_archive, include_file
#   tag ADDRESS TEXT                  what Sympa puts in front of the subject
#                                     of every message it distributes
#   scenario ADDRESS FUNCTION NAME    the scenario each function resolves to,
#                                     "NAME missing" when Sympa has no such file
#   role ADDRESS owner|editor EMAIL GECOS
#   members ADDRESS COUNT             subscribers in Sympa's database
use strict;
use warnings;
use lib '/usr/share/sympa/lib';
use Conf;
use Sympa::Family;
use Sympa::List;
use Sympa::Scenario;
use Sympa::Template;

my ($family_name, @domains) = @ARGV;
Conf::load() or die "readback: Sympa's configuration does not load\n";

my @functions = qw(visibility info send subscribe unsubscribe add del invite
    review archive_web_access archive_mail_access);

for my $domain (@domains) {
    my $family = Sympa::Family->new($family_name, $domain)
        or die "readback: no family $family_name at $domain\n";
    my @lists = sort { $a->get_id cmp $b->get_id }
        @{Sympa::List::get_lists($family) || []};
    for my $list (@lists) {
        my $id    = $list->get_id;
        my $admin = $list->{admin};
        print "list $id $admin->{status}\n";
        for my $name (qw(subject custom_subject lang process_archive)) {
            print "param $id $name $admin->{$name}\n" if defined $admin->{$name};
        }
        print "param $id include_file $_\n" for @{$admin->{include_file} || []};
        if (defined $admin->{custom_subject}) {
            # As Sympa tags a distributed message (its first one).
            my $tag;
            Sympa::Template->new(undef)->parse(
                {list => {name => $list->{name}, sequence => 1}},
                [$admin->{custom_subject}], \$tag)
                or die "readback: the subject tag of $id does not parse\n";
            print "tag $id [$tag]\n";
        }
        for my $function (@functions) {
            my $scenario = Sympa::Scenario->new($list, $function) or next;
            my $missing = $scenario->{file_path} eq 'ERROR' ? ' missing' : '';
            print "scenario $id $function $scenario->{name}$missing\n";
        }
        for my $role (qw(owner editor)) {
            for my $person (sort { $a->{email} cmp $b->{email} } $list->get_admins($role)) {
                printf "role %s %s %s %s\n", $id, $role, $person->{email},
                    $person->{gecos} // '';
            }
        }
        printf "members %s %d\n", $id, $list->get_total('nocache');
    }
}
